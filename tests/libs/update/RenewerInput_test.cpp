/*
 * Checks how a process id, a password and a user name travel as text between two processes.
 * Formatting and parsing are tested as a pair on the same values, parsing alone on malformed text,
 * and reading on a real pipe that either ends or stays open.
 */
#include "update/RenewerInput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(RenewerInput, WhatIsWrittenIsReadBack) {
    // The fields are process id, password and user name. An empty string is not the same as no
    // value: {7, ""} has to come back with an empty password.
    const RenewerInput cases[] = {
        {1234, std::string("se|cret word"), std::nullopt},
        {std::nullopt, std::string("p"), std::nullopt},
        {1234, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {7, std::string(), std::nullopt},
        {1234, std::string("se|cret word"), std::string("DOMAIN\\tech ann")},
        {std::nullopt, std::string(), std::string("tech")},
    };
    for (const RenewerInput& input : cases) {
        const std::optional<std::string> text = FormatRenewerInput(input);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(ParseRenewerInput(*text), input) << *text;
    }
    // A line feed inside a value would read as the end of its line, so formatting refuses it;
    // process id 0 is refused too.
    EXPECT_FALSE(FormatRenewerInput({1, std::string("a\nb"), std::nullopt}).has_value());
    EXPECT_FALSE(FormatRenewerInput({0, std::nullopt, std::nullopt}).has_value());
    EXPECT_FALSE(FormatRenewerInput({1, std::string("pw"), std::string("tech\nx")}).has_value());
}

TEST(RenewerInput, OddInputGivesNoIdAndAPasswordOnlyWhenItsLineEnded) {
    const struct {
        const char* text;
        // Each line is judged by itself: "-5\n\n" gives no id but still an empty password.
        std::optional<pid_t> waitFor;
        std::optional<std::string> password;
    } cases[] = {
        {"", std::nullopt, std::nullopt},
        {"12", std::nullopt, std::nullopt}, // cut short: nothing is taken
        {"12\npass", 12, std::nullopt},     // password line cut short
        {"x12\npass\n", std::nullopt, "pass"},
        {"-5\n\n", std::nullopt, ""},
        {"99999999999\n", std::nullopt, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        const RenewerInput input = ParseRenewerInput(test.text);
        EXPECT_EQ(input.waitFor, test.waitFor);
        EXPECT_EQ(input.password, test.password);
    }
}

TEST(RenewerInput, ReadingAPipeEndsAtItsEndOrAtTheLimit) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "42\nsecret\n", 10), 10);
    ::close(ends[1]);
    // The closed write end marks the end of input, so this returns without using up the five
    // seconds.
    EXPECT_EQ(ReadRenewerInput(ends[0], std::chrono::seconds(5)),
              (RenewerInput{42, "secret", std::nullopt}));
    ::close(ends[0]);

    // A writer that never closes: the read gives up at the limit with what came.
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "42\n", 3), 3);
    EXPECT_EQ(ReadRenewerInput(ends[0], std::chrono::milliseconds(50)),
              (RenewerInput{42, std::nullopt, std::nullopt}));
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace
