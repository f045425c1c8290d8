// cpp-httplib, the page's HTTP server, as the page's files include it.
//
// The header includes <iostream>, whose static std::ios_base::Init object in each file that
// includes it would set up the standard streams and the C++ locale at every start of the tool,
// whatever the command (a seventh of the instructions of a short one such as encode), though the
// library writes to none of those streams.  So libstdc++'s guard of <iostream> is set before the
// header: the stream classes it does use come from <istream>, <ostream>, <sstream> and <fstream>,
// which it includes itself, and nothing of the page runs before the ui command does.  A standard
// library without that guard includes <iostream> as the header asks.
#pragma once

#include <istream>
#include <ostream>

// After this header <iostream> adds nothing: the page's files write through the tool's console
// layer, never to the standard streams.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1 // NOLINT(bugprone-reserved-identifier): the standard library's own guard, on purpose
#endif

#include <httplib.h>
