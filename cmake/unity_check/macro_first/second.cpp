// Hands out a file-local constant, whose name an earlier kLimit macro would rewrite.
constexpr int kLimit = 5;

int secondLimit() { return kLimit; }
