#include "MessageJob.h"

MessageJob::MessageJob(const RecipientList* to, const RecipientList* cc, const RecipientList* bcc)
    : m_toList(to), m_ccList(cc), m_bccList(bcc)
{
}
