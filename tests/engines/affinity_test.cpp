// threads = 0 counts the processors the process may run on, not the machine's: held to three of
// them, each coder starts three workers. The affinity set is the calling thread's (what a
// taskset or cgroup gives the whole process), put back afterwards.
#include <gtest/gtest.h>
#include <sched.h>

#include "engines/worker_pool.h"
#include "ostrel/decoder.h"
#include "ostrel/encoder.h"

namespace {

int workers_started = 0;
void count_worker(int) { ++workers_started; }

// This thread on processors 0-2 while it lives, and the worker hook counting.
struct OnThreeProcessors {
  cpu_set_t before;
  bool held = false;
  OnThreeProcessors() {
    cpu_set_t three;
    CPU_ZERO(&three);
    for (int cpu = 0; cpu < 3; ++cpu) CPU_SET(cpu, &three);
    held = sched_getaffinity(0, sizeof before, &before) == 0 &&
           sched_setaffinity(0, sizeof three, &three) == 0;
    engines::before_worker_start = count_worker;
  }
  ~OnThreeProcessors() {
    engines::before_worker_start = nullptr;
    if (held) sched_setaffinity(0, sizeof before, &before);
  }
};

TEST(ThreadsAffinity, ZeroCountsTheProcessorsOfTheAffinity) {
  cpu_set_t own;
  ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
  for (int cpu = 0; cpu < 3; ++cpu)
    if (!CPU_ISSET(cpu, &own)) GTEST_SKIP() << "processors 0-2 are not all ours";
  const OnThreeProcessors three;
  ASSERT_TRUE(three.held);
  EXPECT_EQ(engines::resolve_threads(0), 3);

  workers_started = 0;
  ostrel_settings s;
  ostrel_settings_init(&s);
  s.threads = 0;
  ostrel_encoder* e = nullptr;
  ASSERT_EQ(ostrel_encoder_create(&s, &e), OSTREL_OK);
  EXPECT_EQ(workers_started, 3);
  ostrel_encoder_destroy(e);

  workers_started = 0;
  ostrel_decoder_settings ds;
  ostrel_decoder_settings_init(&ds);
  ds.threads = 0;
  ostrel_decoder* d = nullptr;
  ASSERT_EQ(ostrel_decoder_create_with(&ds, &d), OSTREL_OK);
  EXPECT_EQ(workers_started, 3);
  ostrel_decoder_destroy(d);
}

}  // namespace
