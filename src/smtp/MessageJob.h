#pragma once
// The unit of delivery: what one send hands to the sockets window. Its stream carries the
// address of its part list, the whole message text as composed, header block first; the socket
// reads it back. The recipient lists belong to the mail session.

#include "BCMemoryStream.h"
#include "PartBuffer.h"

#include <string>
#include <vector>

using RecipientList = std::vector<std::string>;

class MessageJob : public BCMemoryStream {
public:
    MessageJob(const RecipientList* to, const RecipientList* cc, const RecipientList* bcc);

    const RecipientList* ToList() const { return m_toList; }
    const RecipientList* CcList() const { return m_ccList; }
    const RecipientList* BccList() const { return m_bccList; }
    // The message text; the socket empties it once the text has gone out.
    PartList& Parts() { return m_parts; }
    // Recipients the server refused, each as "address (reply code)", in the order sent.
    const std::vector<std::string>& RefusedRecipients() const { return m_refused; }
    void AddRefusedRecipient(std::string text) { m_refused.push_back(std::move(text)); }

private:
    const RecipientList* m_toList;
    const RecipientList* m_ccList;
    const RecipientList* m_bccList;
    PartList m_parts;
    std::vector<std::string> m_refused;
};
