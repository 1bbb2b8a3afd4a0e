// second.cpp's macro rewrites the name of this constant when second.cpp comes first.
constexpr int kLimit = 5;

int firstLimit() { return kLimit; }
