/*
 * Builds the Ok and Cancel strip for a dialog and overwrites both pointer arguments with the new
 * buttons, which belong to the panel and are destroyed with it.
 */
#include "server/app/Dialog_Toolbar.h"

#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"

#include <QHBoxLayout>

Tx11Panel *NewOkCancelToolbar(QWidget *dialog, Tx11BitBtn *&ok, Tx11BitBtn *&cancel)
{
    auto *toolbar = new Tx11Panel(dialog);
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->SetShowCaption(false);
    toolbar->setFixedHeight(40);
    ok = NewBiControl<Tx11BitBtn>(toolbar, "btnOk", QStringLiteral("موافق"), QStringLiteral("Ok"));
    cancel = NewBiControl<Tx11BitBtn>(toolbar, "btnCancel", QStringLiteral("إهمال"), QStringLiteral("Cancel"));
    auto *buttons = new QHBoxLayout(toolbar);
    // This stretch and the one after the buttons share the spare width equally.
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    return toolbar;
}
