// This test binary's global operator new, which can be told to fail once, at the Nth
// allocation from now, in any thread.
#pragma once

namespace failing_allocator {

// Makes the nth allocation from now on (n >= 1) throw std::bad_alloc; 0 fails none.
void fail_at(long n);
// Fails none from now on.
void stop();
// Whether the allocation asked for by the last fail_at has failed.
bool failed();

}  // namespace failing_allocator
