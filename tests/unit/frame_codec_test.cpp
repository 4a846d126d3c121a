// The wire form of outgoing frames and the frame loop over received bytes.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/frame_builder.h"
#include "protocol/frame_receiver.h"

namespace {

// Renders each byte as two uppercase hex digits with single spaces between bytes, so "\xFA\x0D"
// becomes "FA 0D" and an empty input gives an empty string; expected wire bytes in these tests are
// written in that form.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The payload of a one-element frame: strips FA FB, the length, the array header and 0D.
std::string element(const std::string& frame) {
    // Offset 7 skips the six bytes of frame header plus a one-byte array header, and the length
    // drops those seven and the trailing 0D; for the 9-byte heartbeat frame this leaves just "00".
    // It only fits frames whose array header is a single byte, as array(1) gives.
    return frame.substr(7, frame.size() - 8);
}

// Builds a frame by hand for payloads the builder cannot produce: FA FB, the payload size as four
// bytes lowest first, the payload, then 0D. A 2-byte payload gets length bytes 02 00 00 00.
std::string frameOf(const std::string& payload) {
    std::string f = "\xFA\xFB";
    const auto n = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) f += static_cast<char>((n >> (8 * i)) & 0xFF);
    return f + payload + "\x0D";
}

TEST(FrameBuilder, GoldenFrames) {
    // The frame length counts only the payload between header and trailer: 91 00 is two bytes, so
    // the length reads 02 00 00 00.
    EXPECT_EQ(hex(wire::FrameBuilder().array(1).integer(0).finish()), "FA FB 02 00 00 00 91 00 0D");
    EXPECT_EQ(hex(wire::FrameBuilder().array(2).integer(254).integer(0).finish()),
              "FA FB 04 00 00 00 92 CC FE 00 0D");
}

TEST(FrameBuilder, IntegersTakeTheSmallestForm) {
    const struct {
        std::int64_t value;
        const char* bytes;
    } cases[] = {
        {0, "00"},
        {127, "7F"},
        {128, "CC 80"},
        {255, "CC FF"},
        {256, "CD 01 00"},
        {65535, "CD FF FF"},
        {65536, "CE 00 01 00 00"},
        {-1, "FF"},
        {-32, "E0"},
        {-33, "D0 DF"},
        {-128, "D0 80"},
        {-129, "D1 FF 7F"},
        {-32768, "D1 80 00"},
        {-32769, "D2 FF FF 7F FF"},
    };
    // Each value goes alone into a one-element frame, and element() cuts out just its encoded
    // bytes; streaming the value makes a failing case name itself.
    for (const auto& c : cases) {
        EXPECT_EQ(hex(element(wire::FrameBuilder().array(1).integer(c.value).finish())), c.bytes)
            << c.value;
    }
}

TEST(FrameBuilder, TextUsesRawFormsNeverStr8) {
    auto textBytes = [](std::size_t n) {
        std::string f = wire::FrameBuilder().array(1).text(std::string(n, 'x')).finish();
        // Text headers are 1, 3 or 5 bytes long by size, and unlike the frame length their size
        // bytes run highest first: 40 gives DA 00 28.
        return hex(f.substr(7, n < 32 ? 1 : n < 65536 ? 3 : 5));
    };
    EXPECT_EQ(textBytes(0), "A0");
    EXPECT_EQ(textBytes(31), "BF");
    EXPECT_EQ(textBytes(32), "DA 00 20");
    EXPECT_EQ(textBytes(40), "DA 00 28");
    EXPECT_EQ(textBytes(65536), "DB 00 01 00 00");
}

// The length is patched into the buffer the frame was built in; frames that outgrow the
// builder's first buffer several times over carry every byte of it.
TEST(FrameBuilder, LengthIsPatchedAfterTheBufferGrew) {
    // The last size, 16,777,300, gives a frame length of 16,777,307, which has a nonzero fourth
    // byte, so all four patched length bytes are checked.
    for (const std::size_t n :
         {std::size_t{0}, std::size_t{300}, std::size_t{70'000}, std::size_t{16'777'300}}) {
        SCOPED_TRACE(n);
        const std::string body(n, 'q');
        wire::FrameBuilder b(16);
        b.array(2).integer(7);
        // Reserving only half the body still leaves the text too big for what was reserved, so the
        // buffer grows again inside text().
        if (n > 0) b.reserve(n / 2);
        const std::string f = b.text(body).finish();
        // The expected text header chosen by n: 300 gives DA 01 2C, and 16,777,300 gives DB 01 00
        // 00 54.
        std::string raw =
            n < 32 ? std::string(1, static_cast<char>(0xA0 + n))
            : n < 65536
                ? std::string("\xDA") + static_cast<char>(n >> 8) + static_cast<char>(n & 0xFF)
                : std::string("\xDB") + static_cast<char>(n >> 24) +
                      static_cast<char>((n >> 16) & 0xFF) + static_cast<char>((n >> 8) & 0xFF) +
                      static_cast<char>(n & 0xFF);
        // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing strings many megabytes
        // long.
        EXPECT_TRUE(f == frameOf(std::string("\x92\x07") + raw + body));
    }
}

TEST(FrameBuilder, ArrayHeaders) {
    std::vector<int> fifteen(15, 1), sixteen(16, 1);
    // integers() writes its own array header at offset 6 with no array() call; 15 elements fit the
    // one-byte form 9F, 16 need DC 00 10.
    EXPECT_EQ(hex(wire::FrameBuilder().integers(fifteen).finish().substr(6, 1)), "9F");
    EXPECT_EQ(hex(wire::FrameBuilder().integers(sixteen).finish().substr(6, 3)), "DC 00 10");
    // 70000 is 0x11170, which needs the four-byte count form.
    EXPECT_EQ(hex(wire::FrameBuilder().array(70000).finish().substr(6, 5)), "DD 00 01 11 70");
    // An empty list still writes its array header 90, so the payload is three bytes.
    EXPECT_EQ(hex(wire::FrameBuilder().array(2).integer(1).integers({}).finish()),
              "FA FB 03 00 00 00 92 01 90 0D");
}

// Records every dispatched frame as msgpack-c's text form.
class Recorder : public wire::FrameDispatcher {
public:
    // Returns the error code only for the command set in failOn; every other command, and every
    // command while failOn stays -1, counts as handled.
    int dispatchFrame(int command, const msgpack::object& payload) override {
        std::ostringstream s;
        s << payload;
        seen.push_back(s.str());
        return command == failOn ? wire::kTypeError : wire::kHandled;
    }
    // Each report is kept as "command/sub:bytes", for example "251/0:307".
    int frameOverBudget(int command, int sub, std::uint64_t bytes) override {
        overBudget.push_back(std::to_string(command) + "/" + std::to_string(sub) + ":" +
                             std::to_string(bytes));
        return wire::kHandled;
    }
    std::vector<std::string> seen;
    std::vector<std::string> overBudget;
    int failOn = -1;
};

std::string heartbeat() {
    return wire::FrameBuilder().array(1).integer(0).finish();
}
std::string userList() {
    return wire::FrameBuilder().array(2).integer(254).integer(0).finish();
}

TEST(FrameReceiver, TwoFramesInOneReceiveAreBothHandledInOrder) {
    wire::FrameReceiver r;
    Recorder d;
    std::string bytes = userList() + heartbeat();
    r.append(bytes.data(), bytes.size());
    // Waiting is the result once every complete frame has been dispatched and the rest of the
    // buffer is empty or incomplete; fill() of 0 shows that nothing was left behind.
    EXPECT_EQ(r.consume(d), wire::FrameReceiver::Outcome::Waiting);
    EXPECT_EQ(d.seen, (std::vector<std::string>{"[254,0]", "[0]"}));
    EXPECT_EQ(r.fill(), 0u);
}

TEST(FrameReceiver, FrameFedOneByteAtATime) {
    wire::FrameReceiver r;
    Recorder d;
    std::string bytes =
        wire::FrameBuilder().array(2).integer(98).text("log line").finish() + heartbeat();
    // Calling consume after every single byte makes the receiver face a frame split at each point
    // in its header, payload and trailer.
    for (char c : bytes) {
        r.append(&c, 1);
        r.consume(d);
    }
    EXPECT_EQ(d.seen, (std::vector<std::string>{"[98,\"log line\"]", "[0]"}));
    EXPECT_EQ(r.fill(), 0u);
}

TEST(FrameReceiver, BadFramesDropTheWholeBuffer) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bad magic", "\xFA\xFC" + heartbeat().substr(2) + heartbeat()},
        {"leading junk", "x" + heartbeat() + heartbeat()},
        // Known broken before a whole header has come.
        {"one wrong byte", std::string(1, '\x00')},
        {"a wrong second byte", std::string("\xFA\x00", 2)},
        {"bad trailer", heartbeat().substr(0, 8) + "\x0A" + heartbeat()},
        {"empty payload", frameOf("") + heartbeat()},
        {"map payload", frameOf("\x81\x00\x00") + heartbeat()},
        {"bare integer payload", frameOf(std::string(1, '\x05')) + heartbeat()},
        {"text command", frameOf("\x91\xA1x") + heartbeat()},
        {"empty array", frameOf("\x90") + heartbeat()},
        {"command beyond 32 bits",
         frameOf("\x91\xCF\x00\x00\x00\x01\x00\x00\x00\x00") + heartbeat()},
        {"truncated value", frameOf("\x92\x01") + heartbeat()},
        {"forged huge array", frameOf("\xDD\xFF\xFF\xFF\xFF\x01") + heartbeat()},
        // The protocol nests four deep at most ([246, 0, [[serial, [ids]]]]).
        {"nested five deep", frameOf("\x92\x07\x91\x91\x91\x91\x01") + heartbeat()},
    };
    // A fresh receiver and recorder for each case, so one case's leftovers cannot hide another's
    // outcome.
    for (const auto& c : cases) {
        wire::FrameReceiver r;
        Recorder d;
        r.append(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.consume(d), wire::FrameReceiver::Outcome::Discarded) << c.name;
        EXPECT_TRUE(d.seen.empty()) << c.name;
        EXPECT_EQ(r.fill(), 0u) << c.name;
    }
}

TEST(FrameReceiver, NestingFourDeepIsHandled) {
    wire::FrameReceiver r;
    Recorder d;
    // The payload [7,[[[1]]]] is four arrays deep counting the outer one; the five-deep case adds
    // one more 91.
    const std::string bytes = frameOf("\x92\x07\x91\x91\x91\x01") + heartbeat();
    r.append(bytes.data(), bytes.size());
    EXPECT_EQ(r.consume(d), wire::FrameReceiver::Outcome::Waiting);
    EXPECT_EQ(d.seen, (std::vector<std::string>{"[7,[[[1]]]]", "[0]"}));
}

// A run's buffer costs address space, not memory, until bytes arrive in it.
TEST(FrameReceiver, ANewBufferIsNotMadeResident) {
    const long page = ::sysconf(_SC_PAGESIZE);
    auto r = std::make_unique<wire::FrameReceiver>();
    const auto begin = reinterpret_cast<std::uintptr_t>(r->data());
    // Rounds the buffer start up to the next page boundary and its end down, so only pages lying
    // wholly inside the buffer are asked about; with 4096-byte pages a start of 0x1010 gives
    // 0x2000.
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + r->capacity()) / page * page;
    std::vector<unsigned char> resident((last - first) / page);
    ASSERT_EQ(::mincore(reinterpret_cast<void*>(first), last - first, resident.data()), 0);
    std::size_t count = 0;
    // mincore sets the lowest bit of each entry for a page held in memory.
    for (unsigned char v : resident) count += v & 1;
    // Fewer than one page in a hundred may be resident in a buffer that has just been made.
    EXPECT_LT(count, resident.size() / 100) << count << " of " << resident.size() << " pages";
}

TEST(FrameReceiver, CommandsOutsideTheTableAreConsumedSilently) {
    wire::FrameReceiver r;
    Recorder d;
    // Command 300 and command -1 are read over without dispatch and without discarding the buffer,
    // so the heartbeat after them is still handled and the outcome stays Waiting.
    std::string bytes = wire::FrameBuilder().array(1).integer(300).finish() +
                        wire::FrameBuilder().array(1).integer(-1).finish() + heartbeat();
    r.append(bytes.data(), bytes.size());
    EXPECT_EQ(r.consume(d), wire::FrameReceiver::Outcome::Waiting);
    EXPECT_EQ(d.seen, std::vector<std::string>{"[0]"});
}

TEST(FrameReceiver, HandlerTypeErrorDiscardsTheRest) {
    wire::FrameReceiver r;
    Recorder d;
    d.failOn = 254;
    std::string bytes = heartbeat() + userList() + heartbeat();
    r.append(bytes.data(), bytes.size());
    // The handler's error on the userList frame stops the loop: the heartbeat after it is never
    // dispatched and the buffer is emptied.
    EXPECT_EQ(r.consume(d), wire::FrameReceiver::Outcome::Discarded);
    EXPECT_EQ(d.seen, (std::vector<std::string>{"[0]", "[254,0]"}));
    EXPECT_EQ(r.fill(), 0u);
}

TEST(FrameReceiver, IncompleteFrameWaitsAndKeepsItsBytes) {
    wire::FrameReceiver r;
    Recorder d;
    std::string bytes = heartbeat() + userList().substr(0, 5);
    r.append(bytes.data(), bytes.size());
    EXPECT_EQ(r.consume(d), wire::FrameReceiver::Outcome::Waiting);
    // After the first heartbeat is handled, the five bytes of the unfinished frame stay buffered,
    // to be joined by the rest on the next append.
    EXPECT_EQ(r.fill(), 5u);
    std::string rest = userList().substr(5);
    r.append(rest.data(), rest.size());
    r.consume(d);
    EXPECT_EQ(d.seen, (std::vector<std::string>{"[0]", "[254,0]"}));
}

std::size_t ResidentPages(const wire::FrameReceiver& r) {
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto begin = reinterpret_cast<std::uintptr_t>(r.data());
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + r.capacity()) / page * page;
    std::vector<unsigned char> resident((last - first) / page);
    // Returns 0 when mincore fails.
    if (::mincore(reinterpret_cast<void*>(first), last - first, resident.data()) != 0) return 0;
    std::size_t count = 0;
    for (unsigned char v : resident) count += v & 1;
    return count;
}

// A list bigger than the old fixed 10 MB buffer is decoded whole, and the memory it took
// goes back once it is handled.
TEST(FrameReceiver, FrameLargerThanTenMegabytesIsHandledAndItsMemoryGivenBack) {
    wire::FrameReceiver r;
    Recorder d;
    const std::string big = wire::FrameBuilder()
                                .array(3)
                                .integer(251)
                                .integer(0)
                                .text(std::string(24'000'000, 'x'))
                                .finish();
    // Feeds the 24-million-byte frame in 64 KiB pieces, as a run of receives would; the frame only
    // completes on the last piece, so every consume before that must report Waiting.
    for (std::size_t at = 0; at < big.size(); at += 65536) {
        const std::size_t n = std::min<std::size_t>(65536, big.size() - at);
        ASSERT_TRUE(r.append(big.data() + at, n));
        ASSERT_EQ(r.consume(d), wire::FrameReceiver::Outcome::Waiting);
    }
    ASSERT_EQ(d.seen.size(), 1u);
    // Ten characters take in the command, the sub-value and the start of the text.
    EXPECT_EQ(d.seen[0].substr(0, 10), "[251,0,\"xx");
    EXPECT_TRUE(d.overBudget.empty());
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Once the frame is handled, the resident part of the buffer may be no larger than
    // kKeepResident plus one page for rounding.
    EXPECT_LE(ResidentPages(r) * page, wire::FrameReceiver::kKeepResident + page);
}

// A frame over the budget is read past once, reported with its command and size, and the
// frames around it are handled; nothing breaks the stream.
TEST(FrameReceiver, FrameOverTheBudgetIsReadPastAndReportedOnce) {
    // With the 64-byte budget given below, this frame's payload of 307 bytes is over it, while the
    // heartbeat and userList frames are under.
    const std::string big =
        wire::FrameBuilder().array(3).integer(251).integer(0).text(std::string(300, 'd')).finish();
    const std::string bytes = heartbeat() + big + userList() + heartbeat();
    // The whole stream at once, then pieces of 1, 7 and 40 bytes, so the frame read past is cut at
    // many different points.
    for (const std::size_t piece :
         {bytes.size(), std::size_t{1}, std::size_t{7}, std::size_t{40}}) {
        SCOPED_TRACE(piece);
        wire::FrameReceiver r(64);
        Recorder d;
        // As a receive does: never more than the buffer's free space at once.
        for (std::size_t at = 0; at < bytes.size();) {
            // Never appends more than writeSpace(); with a 64-byte budget the frame read past can
            // never be held whole.
            const std::size_t n = std::min({piece, bytes.size() - at, r.writeSpace()});
            ASSERT_TRUE(r.append(bytes.data() + at, n));
            at += n;
            ASSERT_EQ(r.consume(d), wire::FrameReceiver::Outcome::Waiting);
        }
        EXPECT_EQ(d.seen, (std::vector<std::string>{"[0]", "[254,0]", "[0]"}));
        EXPECT_EQ(d.overBudget,
                  std::vector<std::string>{"251/0:" + std::to_string(big.size() - 7)});
        EXPECT_EQ(r.fill(), 0u);
        // skipping() at 0 shows the read past finished exactly at the frame's end, with no bytes
        // of it still owed.
        EXPECT_EQ(r.skipping(), 0u);
    }
}

// The length of a frame read past must end on its trailer; otherwise the stream has lost
// its frame boundaries.
TEST(FrameReceiver, FrameReadPastThatDoesNotEndOnItsTrailerBreaksTheStream) {
    std::string big =
        wire::FrameBuilder().array(3).integer(251).integer(0).text(std::string(300, 'd')).finish();
    // Puts 0A in place of the 0D trailer, so the frame's length no longer ends on its trailer.
    big.back() = '\x0A';
    wire::FrameReceiver r(64);
    Recorder d;
    const std::string bytes = big + heartbeat();
    std::size_t at = 0;
    wire::FrameReceiver::Outcome outcome = wire::FrameReceiver::Outcome::Waiting;
    // Stops at the first outcome other than Waiting, which is the one the receiver reports for the
    // broken trailer.
    while (at < bytes.size() && outcome == wire::FrameReceiver::Outcome::Waiting) {
        const std::size_t n = std::min(bytes.size() - at, r.writeSpace());
        r.append(bytes.data() + at, n);
        at += n;
        outcome = r.consume(d);
    }
    EXPECT_EQ(outcome, wire::FrameReceiver::Outcome::Broken);
    // Broken differs from Discarded: the heartbeat after the bad frame is never dispatched, since
    // the frame boundaries can no longer be trusted.
    EXPECT_TRUE(d.seen.empty());
    EXPECT_EQ(r.fill(), 0u);
}

}  // namespace
