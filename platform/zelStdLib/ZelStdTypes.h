// Basic types of libZelStd.
#pragma once

typedef bool ZelBoolean;
// A file offset, as ftell and fseek take it.
typedef long Zeloffset;
