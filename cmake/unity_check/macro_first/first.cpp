// Its macro rewrites the name of second.cpp's constant when this file comes first.
#define kLimit 10

int firstLimit() { return kLimit; }
