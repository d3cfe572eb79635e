#pragma once

// Restoring the server's default database from one of its backups. The administrator picks a
// month and a year; the dialog lists that month's backup sets (the database's archives dated in
// it, see BackUp_RestoreSQLServer.h); Ok restores the chosen one, its rows and its stored files
// (RestoreDatabase of Database_Backup.h, on both engines). After a restore the server program
// ends, so that it starts again on the restored database; a failed restore says "Restore Failed"
// with the reason and the dialog stays open.

#include "server/base/Common_Types_Server.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class TDataSource;
class Tx11AdoDataSet;
class Tx11BitBtn;
class Tx11Edit;
class Tx11Form;
class Tx11dbGrid;

class TRestoreDataBase : public QDialog
{
    Q_OBJECT

public:
    // The numbers of the form's texts.
    enum Text {
        TextRestored = 1, // "Current connection will be closed to restore database"
        TextConfirm = 2, // "You will restore the current DB with this DB."
        TextBadMonth = 3, // "Invalid month number."
        TextBadYear = 4, // "Invalide Year Number."
        TextNoBackups = 5, // "No backup files at this date."
        TextRestoreFailed = 6, // "Restore Failed"
    };

    // The settings of the database to restore (the server's default database). The backup folder
    // is its Settings row 4, read when the dialog opens.
    explicit TRestoreDataBase(const TMMConnectionSettings &settings, QWidget *parent = nullptr);
    ~TRestoreDataBase() override;

    QComboBox *Month() const { return m_month; }
    Tx11Edit *Year() const { return m_year; }
    Tx11BitBtn *GetBackupButton() const { return m_getBackup; }
    Tx11dbGrid *Grid() const { return m_grid; }
    Tx11AdoDataSet *BackupContent() const { return m_content.get(); }
    Tx11BitBtn *OkButton() const { return m_ok; }
    Tx11BitBtn *CancelButton() const { return m_cancel; }
    Tx11Form *Fx() const { return m_fx; }
    const QString &BackupFolder() const { return m_backupFolder; }

    // What a successful restore does after its message; ending the program by default.
    void SetOnRestored(std::function<void()> onRestored) { m_onRestored = std::move(onRestored); }

public Q_SLOTS:
    void Button_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FxOpen();
    void GetBackup();
    void RestoreChosen();

    TMMConnectionSettings m_settings;
    QString m_backupFolder;
    std::unique_ptr<Tx11AdoDataSet> m_content;
    std::unique_ptr<TDataSource> m_source;
    QComboBox *m_month = nullptr;
    Tx11Edit *m_year = nullptr;
    Tx11BitBtn *m_getBackup = nullptr;
    Tx11dbGrid *m_grid = nullptr;
    Tx11BitBtn *m_ok = nullptr;
    Tx11BitBtn *m_cancel = nullptr;
    Tx11Form *m_fx = nullptr;
    std::function<void()> m_onRestored;
};

// Shows the dialog modally for the server's default database (the current connection settings).
void ShowRestoreDatabase();
