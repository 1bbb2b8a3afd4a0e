// Returns 10 through a macro, even when a constant kLimit of 5 precedes it.
#define kLimit 10

int secondLimit() { return kLimit; }
