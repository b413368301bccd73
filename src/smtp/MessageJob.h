#pragma once
// The unit of delivery: what one send hands to the sockets window. Its stream carries the To
// text, the Cc text and the subject, then the address of its part list; the socket reads them
// back in that order. The recipient lists belong to the mail session.

#include "BCMemoryStream.h"
#include "PartBuffer.h"

#include <cstdint>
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
    std::int16_t Id() const { return m_id; }
    void SetId(std::int16_t id) { m_id = id; }

private:
    const RecipientList* m_toList;
    const RecipientList* m_ccList;
    const RecipientList* m_bccList;
    PartList m_parts;
    std::int16_t m_id = 0;
};
