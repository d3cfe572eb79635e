#pragma once

// The ports the server listens on: the port dialog and the start-up rule that reads the stored
// ports and asks for them when none is stored.
//
// The ports live in [Port] "TCP" and "HTTP" of the server's settings file. The dialog always
// opens with 2013 and 8080 (not with the ports in use); Ok stores both, which take effect at the
// next start.

#include <QDialog>

class Tx11BitBtn;
class Tx11Edit;
class Tx11Form;

class TSettingPort : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MinPort = 1;
    static constexpr int MaxPort = 65535;

    // The dialog frees itself when it closes; tcpPort and httpPort receive the ports accepted
    // with Ok and must outlive it.
    TSettingPort(int &tcpPort, int &httpPort, QWidget *parent = nullptr);

    Tx11Edit *TcpEdit() const { return m_tcp; }
    Tx11Edit *HttpEdit() const { return m_http; }
    Tx11BitBtn *OkButton() const { return m_ok; }
    Tx11BitBtn *CancelButton() const { return m_cancel; }
    Tx11Form *Fx() const { return m_fx; }

public Q_SLOTS:
    // Cancel closes the dialog. Ok refuses an empty field ("Please enter port numbers.") and a
    // port outside 1...65535, each with its message, leaving the dialog open; otherwise it
    // stores both ports in the variables and in the settings file and closes the dialog.
    void Button_Click();

private:
    void AcceptPorts();

    int &m_tcpPort;
    int &m_httpPort;
    Tx11Edit *m_tcp = nullptr;
    Tx11Edit *m_http = nullptr;
    Tx11BitBtn *m_ok = nullptr;
    Tx11BitBtn *m_cancel = nullptr;
    Tx11Form *m_fx = nullptr;
};

// Reads [Port] "TCP" and "HTTP" (0 when missing) into the variables. True at once when the TCP
// port is not 0 and force is false; otherwise shows the port dialog and returns true when it was
// closed with Ok (the variables and the file then hold the new ports).
bool EnsurePortSettings(int &tcpPort, int &httpPort, bool force);
