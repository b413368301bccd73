#pragma once
// What a compose window holds that the user would not want to lose: its fields, the files it
// attaches and its voice message. Texts are UTF-8 byte strings, as everywhere in the plug-in.

#include <string>
#include <vector>

struct Draft {
    // Fixed when the draft is first saved; names its file.
    std::string id;
    // The sender the window was opened with.
    std::string fromText;
    std::string senderAddress;
    std::string to;
    std::string cc;
    std::string bcc;
    std::string subject;
    // As the body edit gives it: lines ended by CRLF.
    std::string body;
    // The active attachments in the order they were added.
    std::vector<std::string> attachments;
    // The voice message's WAV file, byte for byte; empty when there is none.
    std::vector<char> voiceWave;
    bool fullWindow = true;
    bool voiceOpen = false;
    bool attachOpen = false;

    bool operator==(const Draft&) const = default;
};
