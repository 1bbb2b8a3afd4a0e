#pragma once

#include "platform/mail/mail.h"

#include <QList>

namespace kalvix::test {

// A mail client that takes every message it is handed and keeps it for the test to read.
class RecordingMail : public mail::MailBackend {
public:
    bool available() const override { return true; }
    mail::MailOutcome send(const mail::MailMessage& message) override
    {
        sent.append(message);
        return {true, {}};
    }
    QList<mail::MailMessage> sent;
};

} // namespace kalvix::test
