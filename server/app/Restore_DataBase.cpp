/*
 * Builds a dialog that lists one month's backup archives in a dataset behind a read-only grid and
 * restores the one on the current row. Opening the form reads the backup folder and presets month
 * and year, the List button turns the archives found into dataset rows, and Ok, Enter or a double
 * click restores the archive named by the row. The dataset links listing and restoring, so a
 * restore request does nothing until a listing has opened it. After a successful restore control
 * goes to the caller's callback or, without one, to the end of the program.
 */
#include "server/app/Restore_DataBase.h"

#include "core/Common_Types_Services.h"
#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "data/DataSource.h"
#include "server/app/Dialog_Toolbar.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Setup.h"
#include "server/files/Database_Backup.h"
#include "server/storage/BackUp_RestoreSQLServer.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/Form_Backup.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// BackupSetPacket fills rows by position, so the order and number of these fields must match the
// values appended there. RestoreChosen looks up FileName by name.
TFieldDefs BackupSetFields()
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("Position"), ftInteger);
    fields.Add(QStringLiteral("BackupName"), ftString);
    fields.Add(QStringLiteral("DatabaseName"), ftString);
    fields.Add(QStringLiteral("BackupStartDate"), ftDateTime);
    fields.Add(QStringLiteral("BackupFinishDate"), ftDateTime);
    fields.Add(QStringLiteral("BackupSize"), ftLargeint);
    fields.Add(QStringLiteral("FileName"), ftString);
    return fields;
}

TDataPacket BackupSetPacket(const QList<TBackupSet> &sets, const QString &databaseName)
{
    TDataPacket packet;
    packet.Fields = BackupSetFields();
    int position = 0;
    for (const TBackupSet &set : sets) {
        packet.Rows.append({++position, QFileInfo(set.fileName).fileName(), databaseName, set.date.startOfDay(),
                            set.written, set.size, set.fileName});
    }
    return packet;
}

// A failure to connect or to read the setting is shown and then swallowed, so the dialog still
// opens and BackupFolderOf works from the setup record as it was constructed.
QString ReadBackupFolder(const TMMConnectionSettings &settings)
{
    TAppSetupDataRec setup;
    try {
        Tx11AdoConnection connection(DbParamsFromSettings(settings));
        connection.OpenConnection();
        setup.BackupPath = ReadSettingValue(connection, SettingId::BackupPath, QStringLiteral("BackupPath"),
                                            SettingRowDefault(*FindSettingRowDef(SettingId::BackupPath)))
                               .toString();
    } catch (const std::exception &failure) {
        ShowError(QStringLiteral("RestoreDataBase: ") + ErrorText(failure));
    }
    return BackupFolderOf(setup);
}

} // namespace

TRestoreDataBase::TRestoreDataBase(const TMMConnectionSettings &settings, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_settings(settings),
      m_content(std::make_unique<Tx11AdoDataSet>())
{
    setObjectName(QStringLiteral("RestoreDataBase"));
    auto *caption = NewBiControl<Tx11Panel>(this, "FormCap", QStringLiteral("استعادة البيانات"),
                                            QStringLiteral("Restore Data"));
    caption->SetMovable(true);

    m_month = new QComboBox(this);
    m_month->setObjectName(QStringLiteral("cbMonth"));
    // The item index is the month minus one and the item text is the month itself; FxOpen relies
    // on the first and GetBackup on the second.
    for (int month = 1; month <= 12; ++month)
        m_month->addItem(QString::number(month));
    m_year = new Tx11Edit(this);
    m_year->setObjectName(QStringLiteral("TextYear"));
    m_year->SetDataEntry(DeInteger);
    m_year->setMaxLength(4);
    m_getBackup = NewBiControl<Tx11BitBtn>(this, "btnGetBackup", QStringLiteral("عرض"), QStringLiteral("List"));
    connect(m_getBackup, &QAbstractButton::clicked, this, &TRestoreDataBase::Button_Click);
    auto *choice = new QHBoxLayout;
    choice->addWidget(NewBiControl<Tx11Label>(this, "x11Label1", QStringLiteral("الشهر"), QStringLiteral("Month")));
    choice->addWidget(m_month);
    choice->addWidget(NewBiControl<Tx11Label>(this, "x11Label2", QStringLiteral("السنة"), QStringLiteral("Year")));
    choice->addWidget(m_year);
    choice->addWidget(m_getBackup);
    choice->addStretch();

    m_content->SetReadOnly(true);
    m_source = std::make_unique<TDataSource>(m_content.get());
    m_grid = new Tx11dbGrid(this);
    m_grid->setObjectName(QStringLiteral("G"));
    m_grid->SetReadOnly(true);
    m_grid->SetDataSource(m_source.get());
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &TRestoreDataBase::RestoreChosen);

    Tx11Panel *toolbar = NewOkCancelToolbar(this, m_ok, m_cancel);
    connect(m_ok, &QAbstractButton::clicked, this, &TRestoreDataBase::Button_Click);
    connect(m_cancel, &QAbstractButton::clicked, this, &TRestoreDataBase::Button_Click);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(caption);
    layout->addLayout(choice);
    layout->addWidget(m_grid, 1);
    layout->addWidget(toolbar);
    setMinimumSize(640, 360);

    m_fx = NewBiControl<Tx11Form>(this, "Fx", QStringLiteral("إسترجاع قاعدة بيانات"),
                                  QStringLiteral("Restore Database"));
    m_fx->SetOptions(FoSavePosition | FoSaveSize);
    auto &texts = m_fx->BiStrings();
    texts.Add(TextRestored, QStringLiteral("سيتم اغلاق الاتصال الحالى لاسترجاع البيانات"),
              QStringLiteral("Current connection will be closed to restore database"), TxAddPolicy::Replace);
    texts.Add(TextConfirm, QStringLiteral("ستقوم باستبدال النسخة الحالية بهذه النسخة"),
              QStringLiteral("You will restore the current DB with this DB."), TxAddPolicy::Replace);
    texts.Add(TextBadMonth, QStringLiteral("رقم الشهر غير صحيح ."), QStringLiteral("Invalid month number."),
              TxAddPolicy::Replace);
    texts.Add(TextBadYear, QStringLiteral("رقم السنة غير صحيح."), QStringLiteral("Invalide Year Number."),
              TxAddPolicy::Replace);
    texts.Add(TextNoBackups, QStringLiteral("لا يوجد نسخة فى هذا التاريخ ."),
              QStringLiteral("No backup files at this date."), TxAddPolicy::Replace);
    texts.Add(TextRestoreFailed, QStringLiteral("فشل فى عملية الاسترجاع"), QStringLiteral("Restore Failed"),
              TxAddPolicy::Replace);
    m_content->FormText = [this](int number) { return m_fx->GetText(number); };
    m_content->Confirm = [](const QString &question) { return Sure(question, false); };
    // The folder and the current date are read at opening, not at construction. The hook is in
    // place before Loaded runs.
    m_fx->BeforeOpen = [this](QObject *, bool &) { FxOpen(); };
    m_fx->Loaded();
}

TRestoreDataBase::~TRestoreDataBase()
{
    // Members are destroyed before QWidget deletes the child widgets, so the grid outlives
    // m_source and m_content. Detaching it here keeps it from holding a pointer to a destroyed
    // source.
    m_grid->SetDataSource(nullptr);
}

void TRestoreDataBase::FxOpen()
{
    m_backupFolder = ReadBackupFolder(m_settings);
    const QDate today = QDate::currentDate();
    // Months count from 1 and items from 0, so July (7) selects index 6.
    m_month->setCurrentIndex(today.month() - 1);
    m_year->setText(QString::number(today.year()));
}

void TRestoreDataBase::GetBackup()
{
    if (m_month->currentText().trimmed().isEmpty()) {
        ShowError(m_fx->GetText(TextBadMonth), m_month);
        return;
    }
    const QString yearText = m_year->text().trimmed();
    const int year = yearText.toInt();
    // An empty year is let through and reaches MonthBackupSets as 0. Text that is not a number
    // also converts to 0, but is refused here because it lies below 1420.
    if (!yearText.isEmpty() && (year < 1420 || year > 2099)) {
        ShowError(m_fx->GetText(TextBadYear), m_year);
        return;
    }
    // Closing the old listing before the search means that a month without backups leaves no
    // earlier rows that Ok could still restore.
    m_content->Close();
    const QList<TBackupSet> sets = MonthBackupSets(m_backupFolder, m_settings.DatabaseNAme, year,
                                                   m_month->currentText().toInt());
    if (sets.isEmpty()) {
        ShowError(m_fx->GetText(TextNoBackups), m_month);
        return;
    }
    m_content->SetData(BackupSetPacket(sets, m_settings.DatabaseNAme));
    m_content->Open();
}

void TRestoreDataBase::RestoreChosen()
{
    if (!m_content->Active() || m_content->IsEmpty())
        return;
    const QString archive = m_content->FieldByName(QStringLiteral("FileName"))->AsString();
    if (!Sure(m_fx->GetText(TextConfirm), false))
        return;
    QString reason;
    // On failure the function returns before any form is closed, so the user can pick another
    // archive and try again.
    if (!RestoreDatabase(m_settings, archive, &reason)) {
        ShowError(m_fx->GetText(TextRestoreFailed) + QStringLiteral("\n") + reason);
        return;
    }
    CloseAllChildForms();
    ShowMsg(m_fx->GetText(TextRestored));
    if (m_onRestored)
        m_onRestored();
    else
        TerminateProgram();
}

void TRestoreDataBase::Button_Click()
{
    const QObject *button = sender();
    if (button == m_getBackup)
        GetBackup();
    else if (button == m_ok)
        RestoreChosen();
    else
        reject();
}

void TRestoreDataBase::keyPressEvent(QKeyEvent *event)
{
    // Enter on the numeric keypad arrives with KeypadModifier, so that modifier is accepted too.
    // Handling Enter here keeps QDialog from clicking its default button instead; other modifier
    // combinations go to the base class.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            RestoreChosen();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            reject();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void ShowRestoreDatabase()
{
    TRestoreDataBase dialog(CurrentConnectionSettings());
    dialog.exec();
}
