// The print server's listener takes its address for itself: no other socket binds its port.
#include "platform/listen_socket.hpp"
#include "support/windows/tcp_socket.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(WindowsListenSocket, ListenerHoldsItsPortForItself) {
    for (const char* host : {"127.0.0.1", "0.0.0.0"}) {
        SCOPED_TRACE(host);
        testing::TcpSocket listener;
        const auto prepared = platform::prepare_listener(listener.handle());
        ASSERT_TRUE(prepared) << prepared.error();
        EXPECT_EQ(listener.exclusive_address_option(), 1);
        EXPECT_EQ(listener.reuse_address_option(), 0);
        ASSERT_EQ(listener.bind(host, 0), 0);
        ASSERT_EQ(listener.listen(), 0);
        const auto port = listener.local_port();

        // Neither the same nor a more specific address, whether asked with address reuse or not.
        for (const char* other : {"127.0.0.1", "0.0.0.0"}) {
            for (bool reuse : {false, true}) {
                testing::TcpSocket intruder;
                if (reuse) {
                    intruder.set_reuse_address();
                }
                EXPECT_NE(intruder.bind(other, port), 0) << other << (reuse ? " reusing" : "");
            }
        }
    }
}

} // namespace
} // namespace velquor
