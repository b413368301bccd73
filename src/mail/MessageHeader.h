#pragma once
// The whole header block of a message, in the order it goes on the wire: To, Cc, Subject, From,
// Date, Message-ID, the MIME lines, and (multipart) the preamble and the text part's own header. Plain ASCII
// fields in lines within the limit give the classic text byte for byte.

#include "MimeComposer.h"

#include <ctime>
#include <string>
#include <vector>

struct MessageHeaderFields {
    std::vector<std::string> to{};
    std::vector<std::string> cc{};
    std::string subject{};
    std::string fromText{};
    // Follows a From text that names no address.
    std::string senderAddress{};
    std::time_t date = 0;
    // "<unique@domain>", fixed once per message so that a resend is known as the same message;
    // none when empty.
    std::string messageId{};
    bool multipart = false;
    std::string boundary{kBoundary};
    BodyEncoding bodyEncoding = BodyEncoding::SevenBit;
};

std::string BuildMessageHeader(const MessageHeaderFields& fields);

// "Name: <a@x>, <b@y>"; a line too long for the limit is broken after the commas.
std::string AddressListLine(std::string_view name, const std::vector<std::string>& addresses);
// "Subject: " and the text: flattened, encoded words when not ASCII, folded at white space when
// too long (encoded words when it cannot be).
std::string SubjectLine(std::string_view subject);
