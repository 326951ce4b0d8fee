#include "s7/src/client/errors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "drovik.h"

namespace drovik {
namespace {

// Every code the library itself produces.
const int kKnownCodes[] = {
    kErrInvalidArgument, kErrNotConnected, kErrInvalidAddress, kErrInvalidRackSlot,
    kErrInvalidConnectionType, kErrOutOfMemory, kErrInternal, kErrNoClient, kErrTcpHostNotFound,
    kErrTcpUnreachable, kErrTcpRefused, kErrTcpConnectTimeout, kErrTcpReplyTimeout, kErrTcpReset,
    kErrTcpClosed, kErrTcpSocket, kErrTcpLookupTimeout, kErrIsoRefused, kErrIsoFrame, kErrIsoClosed,
    kErrIsoTpduSize, kErrPduNegotiation, kErrProtocol, kErrClockInvalid,
    NotConnectedAfter(kErrTcpReplyTimeout), NotConnectedAfter(kErrProtocol),
    // One per header error class, the named header errors, and an unknown class.
    HeaderErrorCode(0x81, 0x04), HeaderErrorCode(0x81, 0x01), HeaderErrorCode(0x82, 0x00),
    HeaderErrorCode(0x83, 0x00), HeaderErrorCode(0x84, 0x04), HeaderErrorCode(0x85, 0x00),
    HeaderErrorCode(0x87, 0x01), HeaderErrorCode(0x87, 0x03), HeaderErrorCode(0x87, 0x05),
    HeaderErrorCode(0xD2, 0x09), HeaderErrorCode(0xDC, 0x01), HeaderErrorCode(0x42, 0x42),
    // Every documented item return code and an undocumented one.
    ItemErrorCode(0x01), ItemErrorCode(0x03), ItemErrorCode(0x05), ItemErrorCode(0x06),
    ItemErrorCode(0x07), ItemErrorCode(0x0A), ItemErrorCode(0x11)};

TEST(ErrorText, KnownCodesHaveDistinctTexts) {
  std::set<std::string> seen;
  for (int code : kKnownCodes) {
    char text[1024];
    ASSERT_EQ(Cli_ErrorText(code, text, sizeof text), 0) << code;
    std::string s = text;
    EXPECT_GT(s.size(), 6u) << code;
    EXPECT_TRUE(seen.insert(s).second) << "duplicate text for " << code << ": " << s;
  }
  std::string s;
  ASSERT_TRUE(ErrorText(kErrCpuAccessDenied, &s));
  EXPECT_EQ(s, "CPU : Access denied - allow PUT/GET access and use non-optimized blocks");
  ASSERT_TRUE(ErrorText(kErrItemObjectMissing, &s));
  EXPECT_EQ(s, "CPU : Object does not exist - check the data block number");
  ASSERT_TRUE(ErrorText(kErrTcpConnectTimeout, &s));
  EXPECT_EQ(s, "TCP : Connection timed out - controller unreachable");
  // The real refusal keeps its text; a close is told apart from it.
  ASSERT_TRUE(ErrorText(kErrIsoRefused, &s));
  EXPECT_EQ(s,
            "ISO : Connection refused - check rack, slot (or the TSAPs) and the connection type");
  ASSERT_TRUE(ErrorText(kErrIsoClosed, &s));
  EXPECT_EQ(s.substr(0, 58), "ISO : Connection closed by the device before it answered -");
  ASSERT_TRUE(ErrorText(NotConnectedAfter(kErrTcpReplyTimeout), &s));
  EXPECT_EQ(s,
            "LIB : Not connected - the connection was closed after an earlier error: TCP : Reply "
            "timed out - the controller stopped answering");
}

TEST(ErrorText, UnknownCodesAndUnusableBuffersFail) {
  char text[64] = "untouched";
  for (int code : {-1, 9, 0x0100, 0x010A, 0x0205, 0x0304, kErrHeaderBase, kErrItemBase + 0x100,
                   kErrItemBase + 0xFF, kErrNotConnectedAfterBase, NotConnectedAfter(0x0304),
                   NotConnectedAfter(kErrCpuAccessDenied), 0x7FFFFFFF}) {
    EXPECT_NE(Cli_ErrorText(code, text, sizeof text), 0) << code;
  }
  EXPECT_STREQ(text, "untouched");
  EXPECT_NE(Cli_ErrorText(kErrProtocol, nullptr, 10), 0);
  EXPECT_NE(Cli_ErrorText(kErrProtocol, text, 0), 0);
}

TEST(ErrorText, LongTextIsCutToTheBuffer) {
  char text[8];
  ASSERT_EQ(Cli_ErrorText(kErrTcpConnectTimeout, text, sizeof text), 0);
  EXPECT_STREQ(text, "TCP : C");
}

TEST(ErrorText, OnlyTransportAndProtocolFailuresAreFatal) {
  for (int code : {kErrTcpReplyTimeout, kErrTcpReset, kErrTcpLookupTimeout, kErrIsoFrame,
                   kErrIsoClosed, kErrIsoTpduSize, kErrProtocol, kErrPduNegotiation}) {
    EXPECT_TRUE(IsConnectionFatal(code)) << code;
  }
  for (int code : {kErrNotConnected, kErrInvalidArgument, kErrCpuAccessDenied,
                   kErrItemObjectMissing, kErrClockInvalid}) {
    EXPECT_FALSE(IsConnectionFatal(code)) << code;
  }
}

TEST(ErrorText, StatusListCodesHaveTextsOfTheirOwnAndKeepTheConnection) {
  std::set<std::string> seen;
  for (int code : {kErrListBufferTooSmall, kErrListMalformed, kErrListTooLong, kErrListNotAvailable,
                   ListRefusedCode(0xD402), ListRefusedCode(0xD406), ListRefusedCode(0xD041),
                   ListRefusedCode(0x8104)}) {
    std::string text;
    ASSERT_TRUE(ErrorText(code, &text)) << code;
    EXPECT_TRUE(seen.insert(text).second) << "duplicate text for " << code << ": " << text;
    EXPECT_FALSE(IsConnectionFatal(code)) << code;
  }
  std::string text;
  ASSERT_TRUE(ErrorText(ListRefusedCode(0x8104), &text));
  EXPECT_EQ(text,
            "CPU : Status list refused (error 0x8104) - this controller does not give the list");
  // The refusals stand apart from the codes of a call made after the connection was closed.
  EXPECT_GT(kErrListRefusedBase, NotConnectedAfter(ItemErrorCode(0xFF)));
  EXPECT_FALSE(ErrorText(kErrListRefusedBase, &text));
}

}  // namespace
}  // namespace drovik
