#pragma once

// Test helpers of the client's units; header-only, for the suites that link vh_client.

#include "client/Common_Client.h"
#include "client/DM.h"
#include "client/UnitDataModule.h"
#include "core/Pellix11.h"
#include "support/FakeProvider.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace vhtest {

// True when the file exists and neither its group nor others may read or write it.
inline bool IsOwnerOnly(const QString &fileName)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther;
    return QFile::exists(fileName) && (QFile::permissions(fileName) & others) == 0;
}

// Gives the client's process-wide SetupData and FirmInfo fresh records for the life of the
// object and puts the previous ones back.
class ClientSetupScope
{
public:
    ClientSetupScope() : m_setup(SetupData), m_firm(FirmInfo)
    {
        SetupData = TAppSetupDataRec();
        FirmInfo = TFirmInfo();
    }
    ~ClientSetupScope()
    {
        SetupData = m_setup;
        FirmInfo = m_firm;
    }
    ClientSetupScope(const ClientSetupScope &) = delete;
    ClientSetupScope &operator=(const ClientSetupScope &) = delete;

private:
    TAppSetupDataRec m_setup;
    TFirmInfo m_firm;
};

// The look the installed program has, for the life of the object: the skin its main window
// puts on at the start (the stored one, else the default: an application style sheet and
// palette), and, when a folder holding Graphics/Buttons is given, those button pictures in the
// program's folder. Screens built inside show what the program shows; the look before comes
// back after.
class InstalledLookScope
{
public:
    // The source tree's pictures where the suite knows the source tree.
    InstalledLookScope()
#ifdef VH_SOURCE_DIR
        : InstalledLookScope(QStringLiteral(VH_SOURCE_DIR))
#else
        : InstalledLookScope(QString())
#endif
    {}
    explicit InstalledLookScope(const QString &picturesRoot)
        : m_sheet(qApp->styleSheet()),
          m_palette(QApplication::palette()),
          m_previous(FormData)
    {
        const QString graphics = AppPaths().AppPath + QStringLiteral("Graphics");
        if (!picturesRoot.isEmpty() && !QFile::exists(graphics)
            && QFile::link(picturesRoot + QStringLiteral("/Graphics"), graphics))
            m_link = graphics;
        if (!FormData) {
            m_own = std::make_unique<TFormData>();
            FormData = m_own.get();
        }
        FormData->UpdateSkinFolder();
    }
    ~InstalledLookScope()
    {
        qApp->setStyleSheet(m_sheet);
        QApplication::setPalette(m_palette);
        m_own.reset();
        FormData = m_previous;
        if (!m_link.isEmpty())
            QFile::remove(m_link);
    }
    InstalledLookScope(const InstalledLookScope &) = delete;
    InstalledLookScope &operator=(const InstalledLookScope &) = delete;

private:
    QString m_sheet;
    QPalette m_palette;
    TFormData *m_previous;
    std::unique_ptr<TFormData> m_own;
    QString m_link;
};

// Gives the client's current server ports their start values (2012 and 8081) for the life of
// the object and puts the previous ones back.
class ServerPortsScope
{
public:
    ServerPortsScope() : m_tcp(TcpPort), m_http(HttpPort)
    {
        TcpPort = 2012;
        HttpPort = 8081;
    }
    ~ServerPortsScope()
    {
        TcpPort = m_tcp;
        HttpPort = m_http;
    }
    ServerPortsScope(const ServerPortsScope &) = delete;
    ServerPortsScope &operator=(const ServerPortsScope &) = delete;

private:
    int m_tcp;
    int m_http;
};

// A server-method caller that records each call and answers with Answer (by default the null
// result of a procedure).
class RecordingCaller : public TServerMethodCaller
{
public:
    struct Call
    {
        QString Method;
        QJsonArray Params;
    };

    QJsonArray Call(const QString &method, const QJsonArray &params) override
    {
        Calls.append({method, params});
        return Answer ? Answer(method, params) : QJsonArray{QJsonValue()};
    }

    QStringList Methods() const
    {
        QStringList names;
        for (const auto &call : Calls)
            names << call.Method;
        return names;
    }

    QList<struct Call> Calls;
    std::function<QJsonArray(const QString &method, const QJsonArray &params)> Answer;
};

// A link to no server: opening records the parameters (OnOpen may refuse by raising), calls go
// to a recording caller, data sets to a fake provider.
class FakeServerLink : public TServerLink
{
public:
    void Open(const TRpcConnectionParams &params) override
    {
        if (OnOpen)
            OnOpen(params);
        Opened.append(params);
        m_open = true;
    }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    TServerMethodCaller &Caller() override { return Recorder; }
    IDataProvider &Provider() override { return Fake; }

    RecordingCaller Recorder;
    FakeProvider Fake;
    QList<TRpcConnectionParams> Opened;
    std::function<void(const TRpcConnectionParams &)> OnOpen;

private:
    bool m_open = false;
};

// Makes the data module use fake links for the life of the object: Link() is the data module's
// connection; every further link (the connection dialog's) records the parameters it opens with
// in OtherOpens, after OnOtherOpen (which may refuse by raising). Puts the wire back at the end.
class FakeServerScope
{
public:
    FakeServerScope()
    {
        DM().SetLinkFactory([this]() -> std::unique_ptr<TServerLink> {
            auto link = std::make_unique<FakeServerLink>();
            if (!m_link) {
                m_link = link.get();
                return link;
            }
            link->OnOpen = [this](const TRpcConnectionParams &params) {
                if (OnOtherOpen)
                    OnOtherOpen(params);
                OtherOpens.append(params);
            };
            return link;
        });
    }
    ~FakeServerScope()
    {
        DM().SetLinkFactory([] { return std::make_unique<TRpcServerLink>(); });
    }
    FakeServerScope(const FakeServerScope &) = delete;
    FakeServerScope &operator=(const FakeServerScope &) = delete;

    FakeServerLink &Link() { return *m_link; }

    std::function<void(const TRpcConnectionParams &)> OnOtherOpen;
    QList<TRpcConnectionParams> OtherOpens;

private:
    FakeServerLink *m_link = nullptr;
};

} // namespace vhtest
