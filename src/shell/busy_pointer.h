#pragma once

// The hourglass pointer for the life of the object, restored on every way out; nothing where
// the program has no windows.
namespace kalvix {

class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    bool m_set = false;
};

} // namespace kalvix
