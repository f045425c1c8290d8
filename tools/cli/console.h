// How the tool's standard streams follow the conventions of the platform it runs on.
#pragma once

namespace rtuaddr::cli {

// Called first in main().  On Windows:
//  - a tag list piped or redirected into standard input is read as bytes (binary mode), as a
//    named file is: a UTF-8 list arrives unchanged whatever the code page, CRLF reaches the
//    reader (which ends lines at either), and a stray Ctrl-Z byte does not end the list.  Typed
//    at a console, input keeps text mode, so Ctrl-Z then Enter ends it as Windows programs do;
//  - output keeps the C run-time's text mode: every line ends CRLF, on the console and in a
//    redirected file alike;
//  - a console shows the UTF-8 the tool writes: its output code page is UTF-8 while the tool
//    runs and is put back at exit.
// Elsewhere it does nothing.  The exit statuses are the same everywhere.
void prepareStandardStreams();

// Standard output as bytes (binary mode on Windows) from here on: for a command that writes a
// file's own bytes back, such as translate rewriting a tag list, whose line ends are the file's.
void useBinaryOutput();

} // namespace rtuaddr::cli
