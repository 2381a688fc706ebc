// threads = 0 counts the processors the process may run on, not the machine's: a child held to
// three of them starts three workers in each coder.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engines/worker_pool.h"
#include "ostrel/decoder.h"
#include "ostrel/encoder.h"

namespace {

int workers_started = 0;
void count_worker(int) { ++workers_started; }

// In the child: the workers an encoder and a decoder with threads = 0 start, as the exit status
// (encoder's * 10 + decoder's), or 99 when a step fails.
int child_counts() {
  cpu_set_t three;
  CPU_ZERO(&three);
  for (int cpu = 0; cpu < 3; ++cpu) CPU_SET(cpu, &three);
  if (sched_setaffinity(0, sizeof three, &three) != 0) return 99;
  if (engines::resolve_threads(0) != 3) return 98;
  engines::before_worker_start = count_worker;
  ostrel_settings s;
  ostrel_settings_init(&s);
  s.threads = 0;
  ostrel_encoder* e = nullptr;
  if (ostrel_encoder_create(&s, &e) != OSTREL_OK) return 99;
  const int encoder_workers = workers_started;
  ostrel_encoder_destroy(e);
  workers_started = 0;
  ostrel_decoder_settings ds;
  ostrel_decoder_settings_init(&ds);
  ds.threads = 0;
  ostrel_decoder* d = nullptr;
  if (ostrel_decoder_create_with(&ds, &d) != OSTREL_OK) return 99;
  const int decoder_workers = workers_started;
  ostrel_decoder_destroy(d);
  return encoder_workers * 10 + decoder_workers;
}

TEST(ThreadsAffinity, ZeroCountsTheProcessorsOfTheAffinity) {
  cpu_set_t own;
  ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
  for (int cpu = 0; cpu < 3; ++cpu)
    if (!CPU_ISSET(cpu, &own)) GTEST_SKIP() << "processors 0-2 are not all ours";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(child_counts());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 33);
}

}  // namespace
