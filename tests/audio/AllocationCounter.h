#pragma once

#ifndef ORMALIX_COUNTS_ALLOCATIONS
#define ORMALIX_COUNTS_ALLOCATIONS 1
#endif

namespace ormalix::test
{
// False in sanitizer builds, whose runtime owns operator new; tests that need a count skip there.
inline constexpr bool allocationsAreCounted = ORMALIX_COUNTS_ALLOCATIONS != 0;

#if ORMALIX_COUNTS_ALLOCATIONS
// Counts the C++ heap allocations made by the calling thread while a scope is alive (the test
// runner's global operator new is replaced to make this possible).
class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();

    long count() const;

private:
    long start;
};
#else
class CountAllocations
{
public:
    long count() const { return 0; }
};
#endif
} // namespace ormalix::test
