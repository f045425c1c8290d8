// What the cells of a tag list are judged by: blanks around a field do not count, names compare
// without regard to case (ground/plain_text.h), and a type cell names a value type
// (ground/value_type.h).  The readers of lists include this one header for both.
#pragma once

#include "ground/plain_text.h"
#include "ground/value_type.h"
