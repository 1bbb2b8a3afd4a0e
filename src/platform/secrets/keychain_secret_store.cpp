/*
 * Carries out each keyring request as a QtKeychain job and turns its outcome into a SecretResult.
 * The three methods differ in the job they build; runJob() starts it, waits in a local event loop
 * and lets fromJob() sort the error. They share no state beyond the service name and the time-out.
 * Other queued events still run during the wait, so callers can be re-entered.
 */
#include "platform/secrets/keychain_secret_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace kalvix::secrets {

namespace {

SecretResult fromJob(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return {SecretStatus::Ok, {}, {}};
    case QKeychain::EntryNotFound:
        return {SecretStatus::NotFound, {}, {}};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::CouldNotDeleteEntry:
        return {SecretStatus::Failed, {}, QStringLiteral("keyring: ") + job.errorString()};
    // Unavailable is the answer that makes PassCodeStore::write() turn to its file; the refusals
    // above give Failed, which it hands back unchanged.
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        break;
    }
    return {SecretStatus::Unavailable, {}, QStringLiteral("keyring: ") + job.errorString()};
}

// Starts the job and waits for it. The job deletes itself once it has finished, also when that
// happens after the time-out: the loop it reports to is gone by then and hears nothing.
SecretResult runJob(QKeychain::Job* job, std::chrono::milliseconds timeout, QString* value)
{
    // The job is deleted by hand here because it is never started, so it would never finish and
    // delete itself.
    if (!QCoreApplication::instance()) {
        delete job;
        return {SecretStatus::Unavailable, {}, QStringLiteral("keyring: no event loop")};
    }
    job->setAutoDelete(true);
    // Without a keyring the job must fail rather than let QtKeychain keep the secret in plain text
    // itself.
    job->setInsecureFallback(false);
    QEventLoop loop;
    // This is the answer when the timer ends the loop first; only the finished signal replaces it.
    SecretResult result{SecretStatus::Unavailable, {}, QStringLiteral("keyring: no answer in time")};
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* finished) {
        result = fromJob(*finished);
        if (result.ok() && value)
            if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                *value = reader->textData();
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(). Its quit() then comes before exec() and has no effect, so
    // entering the loop would wait out the whole time-out.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout)
{
}

SecretResult KeychainSecretStore::read(const QString& key)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QString value;
    SecretResult r = runJob(job, m_timeout, &value);
    if (r.ok())
        r.value = value;
    return r;
}

SecretResult KeychainSecretStore::write(const QString& key, const QString& value)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    return runJob(job, m_timeout, nullptr);
}

SecretResult KeychainSecretStore::remove(const QString& key)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    SecretResult r = runJob(job, m_timeout, nullptr);
    // Removing an absent entry counts as success, as SecretStore promises.
    if (r.status == SecretStatus::NotFound)
        r = {SecretStatus::Ok, {}, {}};
    return r;
}

} // namespace kalvix::secrets
