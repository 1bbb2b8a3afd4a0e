#pragma once

#include "network/netlogger/network_config.h"
#include "platform/netlogger/network_logger_control.h"

#include <QString>

// Issuing a network logger from its configuration dialog: every field checked before the
// first write, the logger stopped and unlocked, a first issue's owner name and pass-code
// settled, the channels, log set-up, user trim and manifest written with the logger's pauses,
// then the logger started (or left disabled) and its state checked.
//
// The pass-code: each logger has its own entry in the pass-code store. A logger is unlocked
// with that entry, or with the device pass-code of the options when it has none; the code a
// first issue records (chosen by the user, or the device pass-code) is kept in the store
// before the logger is started with it, so the next issue unlocks it with the same code.
// Pass-codes are never logged or shown.
namespace kalvix::network {

struct NetworkIssueSettings {
    qint32 devicePassCode = 0;          // App_Config.Pass_Code
    bool devicePassCodeUnreadable = false;
    bool promptForPassCode = false;     // ask on a first issue
    QString networkUserName;            // offered as the owner name
};
// The settings from App_Config and the system.
NetworkIssueSettings currentIssueSettings();

// The pass-code store's entry of one logger.
QString networkPassCodeKey(const QString& serial);

// Statuses of the issue besides the control's: the dialog is gone (3), the logger would not
// stop or ended in the wrong state, or a field or the store failed (18), the user cancelled a
// prompt (kIssueCancelled; the logger may have been stopped already).
inline constexpr qint32 kIssueFormClosed = 3;
inline constexpr qint32 kIssueCancelled = -1;

class NetworkIssuer {
public:
    NetworkIssuer(netlogger::NetworkLoggerControl& control, NetworkIssueSettings settings);

    // Configure_Network_Logger: 0 on success (leftDisabled tells a logger left disabled),
    // else the first failing status; errorText() says what failed where the status does not.
    qint32 configure(const NetworkConfigForm& form, bool& leftDisabled);
    const QString& errorText() const { return m_error; }

private:
    qint32 fail(qint32 status, const QString& error);
    bool track(qint32 status);   // keeps Device_Status; true while 0
    std::optional<QString> askOwnerName();
    std::optional<qint32> askPassCode(qint32 offered);

    netlogger::NetworkLoggerControl& m_control;
    NetworkIssueSettings m_settings;
    QString m_error;
};

// The Issue button: the warnings asked, the issue run and its outcome shown.
enum class IssueOutcome { Declined, Failed, Issued };
IssueOutcome runIssueButton(netlogger::NetworkLoggerControl& control, const NetworkConfigForm& form,
                            const NetworkIssueSettings& settings);

} // namespace kalvix::network
