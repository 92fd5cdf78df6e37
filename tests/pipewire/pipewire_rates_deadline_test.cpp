// The PipeWire rates when no server answers: no socket, a dead socket, a socket
// that closes every connection, one that takes connections and never answers. The
// stand-ins live in a temporary runtime folder; no real server is involved.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/sound/pipewire/pipewire_graph_rates.h"
#include "support/temp_folder.h"

namespace kavo::sound {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class StandIn { Nothing, MissingRemote, DeadSocket, ClosesConnections, NeverAnswers };

struct DeadlineCase {
    const char* name;
    StandIn standIn;
    PipeWireReach reach;
    AllowOutcome outcome;
};

void PrintTo(const DeadlineCase& c, std::ostream* out) {
    *out << c.name;
}

// A unix socket bound to `path`; listening unless `listening` is false.
int bindSocket(const std::string& path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        (listening && ::listen(fd, 8) != 0)) {
        ADD_FAILURE() << "cannot set up the socket " << path;
    }
    return fd;
}

class NoAnsweringServer : public ::testing::TestWithParam<DeadlineCase> {
  protected:
    void SetUp() override {
        runtime_ = folder_.path().string();
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::unsetenv("PIPEWIRE_REMOTE");
        ::unsetenv("PIPEWIRE_RUNTIME_DIR");
        const std::string socket = runtime_ + "/pipewire-0";
        switch (GetParam().standIn) {
            case StandIn::Nothing:
                break;
            case StandIn::MissingRemote:
                ::setenv("PIPEWIRE_REMOTE", (runtime_ + "/elsewhere-0").c_str(), 1);
                break;
            case StandIn::DeadSocket:  // the file of a server that has ended
                ::close(bindSocket(socket, false));
                break;
            case StandIn::ClosesConnections:
                listener_ = bindSocket(socket, true);
                closer_ = std::thread([fd = listener_, &stop = stop_] {
                    while (!stop) {
                        pollfd p{fd, POLLIN, 0};
                        if (::poll(&p, 1, 20) == 1) ::close(::accept(fd, nullptr, nullptr));
                    }
                });
                break;
            case StandIn::NeverAnswers:  // connections wait in the backlog for ever
                listener_ = bindSocket(socket, true);
                break;
        }
    }
    void TearDown() override {
        stop_ = true;
        if (closer_.joinable()) closer_.join();
        if (listener_ >= 0) ::close(listener_);
    }

  private:
    ::kavo::test::TempFolder folder_;
    std::string runtime_;
    int listener_ = -1;
    std::thread closer_;
    std::atomic<bool> stop_{false};
};

// Both calls return by their deadline (with room for a loaded machine) and say why
// they learned nothing; without a server they do not wait for it at all: given a
// long deadline, they return long before it.
TEST_P(NoAnsweringServer, BothCallsReturnByTheirDeadlineAndSayWhy) {
    const DeadlineCase& c = GetParam();
    const bool waits = c.reach == PipeWireReach::NoAnswer;
    const auto deadline = waits ? 1000ms : 10000ms;
    const auto bound = waits ? deadline + 1500ms : 3000ms;

    auto start = Clock::now();
    const PipeWireRates rates = queryPipeWireRates(deadline);
    auto took = Clock::now() - start;
    EXPECT_EQ(rates.reach, c.reach);
    EXPECT_TRUE(rates.allowedRates.empty());
    EXPECT_LT(took, bound);

    start = Clock::now();
    const AllowRateResult allowed = allowPipeWireRate(96000, deadline);
    took = Clock::now() - start;
    EXPECT_EQ(allowed.outcome, c.outcome);
    EXPECT_EQ(allowed.rates.reach, c.reach);
    EXPECT_FALSE(allowed.forcedByOther());
    EXPECT_LT(took, bound);
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, NoAnsweringServer,
    ::testing::Values(DeadlineCase{"NoSocket", StandIn::Nothing, PipeWireReach::NotPipeWire,
                                   AllowOutcome::NotPipeWire},
                      DeadlineCase{"RemoteNamesNoSocket", StandIn::MissingRemote,
                                   PipeWireReach::NotPipeWire, AllowOutcome::NotPipeWire},
                      DeadlineCase{"DeadSocket", StandIn::DeadSocket, PipeWireReach::NotPipeWire,
                                   AllowOutcome::NotPipeWire},
                      DeadlineCase{"ClosesConnections", StandIn::ClosesConnections,
                                   PipeWireReach::NotPipeWire, AllowOutcome::NotPipeWire},
                      DeadlineCase{"NeverAnswers", StandIn::NeverAnswers, PipeWireReach::NoAnswer,
                                   AllowOutcome::NoAnswer}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavo::sound
