/*
 * Edits the ten voucher footers in a window of their own, and lends the same edits and their
 * saving to the tax window. AddFooterEdits fills a page from the global FirmInfo and returns the
 * edits in the order of FooterControlNames; SaveVoucherFooters needs them in that order, sends
 * their texts to the server and then updates FirmInfo. The footers must be loaded before the edits
 * are built, as later changes of FirmInfo do not reach them.
 */
#include "client/master/Settings_Vouchers.h"

#include "client/Common_Client.h"
#include "client/Common_Client_Style.h"
#include "client/DM.h"
#include "client/Login_Session.h"
#include "client/master/Master_Forms.h"
#include "client/master/Settings_Firm.h"
#include "client/master/Settings_Rules.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"

#include <QFormLayout>
#include <QVBoxLayout>

namespace {

const QString kScreenKey = QStringLiteral("Settings_Vouchers");
// Shared by the constructor and ShowSettingsVouchers, so the name looked for is the name the
// window was given.
const QString kFormName = QStringLiteral("SettingsVouchers");
const QPoint kPlace(98, 50);

} // namespace

TSettingsVouchers::TSettingsVouchers(QWidget *parent) : QWidget(parent)
{
    setObjectName(kFormName);
    auto *layout = new QVBoxLayout(this);
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("PFooters"));
    m_footers = AddFooterEdits(page);
    layout->addWidget(page);
    layout->addStretch(1);
    layout->addWidget(NewOkCancelBar(
        this, [this] { OkClick(); }, [this] { CancelClick(); }));
    resize(560, 370);

    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("  إعدادات السندات"));
    m_fx->SetCaption_e(QStringLiteral("  Vouchers settings"));
    m_fx->SetOptions(TxFormOptions()); // the window opens at its fixed place
    m_fx->Loaded();
    ApplyFormStyle(this, false);
}

void TSettingsVouchers::OkClick()
{
    // If this raises, the window is not closed and the typed lines remain.
    SaveVoucherFooters(m_footers);
    CloseMasterForm(this);
}

void TSettingsVouchers::CancelClick()
{
    CloseMasterForm(this);
}

QList<Tx11Edit *> AddFooterEdits(QWidget *page)
{
    auto *fields = new QFormLayout(page);
    const QStringList lines = FooterLines(FirmInfo);
    QList<Tx11Edit *> edits;
    for (const QString &name : FooterControlNames()) {
        Tx11Edit *edit = NewSettingsEdit(page, name.toLatin1().constData(), 0);
        edit->setMinimumWidth(340);
        // The edit is appended only at the end of the loop, so the size is still its own index: 0
        // for "CreditsFooter1", 5 for "DebitsFooter1".
        edit->setText(lines.value(edits.size()));
        const bool credits = name.startsWith(QLatin1String("Credits"));
        const QByteArray label = "L" + name.toLatin1();
        fields->addRow(NewBiControl<Tx11Label>(page, label.constData(),
                                               credits ? QStringLiteral("تذييل سندات القبض :")
                                                       : QStringLiteral("تذييل سندات الصرف"),
                                               credits ? QStringLiteral("Credits advice footer :")
                                                       : QStringLiteral("Debits advice footer :")),
                       edit);
        edits << edit;
    }
    return edits;
}

void SaveVoucherFooters(const QList<Tx11Edit *> &edits)
{
    // A scratch record, so FirmInfo keeps the old footers when the server call raises.
    TFirmInfo typed;
    StoreFooterLines(EditTexts(edits), typed);
    const TCreditFooter &cr = typed.CRFooter;
    const TDebitsFooter &deb = typed.DebFoorer;
    UserSecurityClient->SaveVoucherFooter(QString(), cr.Footer1, cr.Footer2, cr.Footer3, cr.Footer4, cr.Footer5,
                                          deb.Footer1, deb.Footer2, deb.Footer3, deb.Footer4, deb.Footer5);
    // Only the footers are copied. The other fields of the scratch record were never filled, and
    // assigning it whole would overwrite the firm's texts and percentages.
    FirmInfo.CRFooter = typed.CRFooter;
    FirmInfo.DebFoorer = typed.DebFoorer;
}

void ShowSettingsVouchers()
{
    // Asked before anything is loaded, so a second call neither reads the server again nor builds
    // another window.
    if (IsFormOpen(kFormName))
        return;
    const auto make = [] {
        LoadVoucherFooters(QString());
        return new TSettingsVouchers;
    };
    ShowSettingsWindow(kScreenKey, make, kPlace);
}
