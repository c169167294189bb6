#pragma once

// Where the encapsulation tool lives when FG_WRITE does not say.
extern const char* const DEFAULT_FG_WRITE;
// The help text, printed as it stands.
extern const char* const USAGE;
