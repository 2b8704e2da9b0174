/*
 * Tests a lock file that one process at a time can hold and that names its holder's pid. Holder
 * forks a child that takes the lock, reports the outcome over one pipe and then waits on the
 * other, so the parent can test a refusal and afterwards a takeover.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"
#include "system/directory_lock.h"

using zlt::system::Directory_lock;

namespace {

// A child process that holds the lock until told to end.
class Holder {
public:
    Holder() {
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid = fork();
        if (pid == 0) {
            // Only the parent's end of each pipe stays with the parent.
            close(release[1]);
            close(ready[0]);
            Directory_lock lock("zolta.lock");
            const char taken = lock.take() ? '1' : '0';
            if (write(ready[1], &taken, 1) != 1) _exit(2);
            char any;
            // Nothing is ever written to this pipe: the read blocks until the parent closes its
            // end, then returns 0. That is why the child had to close its own copy of release[1].
            // _exit then skips the lock's destructor, leaving the kernel to drop the lock.
            if (read(release[0], &any, 1) < 0) _exit(2);
            _exit(0);
        }
        close(release[0]);
        close(ready[1]);
        char taken = '0';
        // Waiting for the child's byte means the lock attempt is over before the constructor
        // returns, so a test can rely on holding without sleeping.
        if (pid > 0 && read(ready[0], &taken, 1) == 1) holding = taken == '1';
    }
    ~Holder() { end(); }
    // Runs twice when a test ends the holder early, since the destructor calls it too; pid = -1
    // makes the second call do nothing. Read pid before calling it.
    void end() {
        if (pid <= 0) return;
        close(release[1]);
        if (!zlt::test::wait_child(pid, 10)) zlt::test::end_child(pid, SIGKILL, 0, "the lock holder did not end");
        pid = -1;
    }

    int ready[2] = {-1, -1};
    int release[2] = {-1, -1};
    pid_t pid = -1;
    bool holding = false;
};

}  // namespace

TEST(Directory_lock, a_second_process_is_refused_with_the_holder_s_pid_and_changes_nothing) {
    Holder holder;
    ASSERT_TRUE(holder.holding);
    const std::string written = zlt::test::read_file("zolta.lock");
    EXPECT_EQ(written, std::to_string(holder.pid) + "\n");

    Directory_lock lock("zolta.lock");
    EXPECT_FALSE(lock.take());
    EXPECT_EQ(lock.holder_pid, static_cast<long>(holder.pid));
    EXPECT_TRUE(lock.error.empty()) << lock.error;
    EXPECT_EQ(zlt::test::read_file("zolta.lock"), written);

    // However the holder ends, the kernel lets go; the next one names itself.
    holder.end();
    EXPECT_TRUE(lock.take());
    EXPECT_EQ(zlt::test::read_file("zolta.lock"), std::to_string(getpid()) + "\n");
    lock.release();
    Directory_lock again("zolta.lock");
    EXPECT_TRUE(again.take());
}

TEST(Directory_lock, a_lock_file_that_cannot_be_made_says_why) {
    Directory_lock lock("no/such/directory/zolta.lock");
    EXPECT_FALSE(lock.take());
    // A zero pid together with an error text tells this failure from a refusal, which gives a pid
    // and no error.
    EXPECT_EQ(lock.holder_pid, 0);
    EXPECT_EQ(lock.error, "No such file or directory");
}
