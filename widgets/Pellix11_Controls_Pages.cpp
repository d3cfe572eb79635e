/*
 * Gives a group box and the pages of a tab widget paired captions and fonts that follow the layout
 * direction. A direction change reaches changeEvent, which hands it to PairChangeEvent; that picks
 * the pair and calls back ShowCaption. A page also stores the caption it shows, so AddPage can
 * label the tab of a page that stood in no tab widget before.
 */
#include "widgets/Pellix11_Controls_Pages.h"

#include "core/Pellix11.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_HotKeys.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix90.h"

#include <QStackedWidget>

// ---------------------------------------------------------------------------------------------
// Tx11GroupBox
// ---------------------------------------------------------------------------------------------

Tx11GroupBox::Tx11GroupBox(QWidget *parent)
    : QGroupBox(parent),
      TxBiPairControl(this, TxMixedOrder::AsLeftToRight, false)
{}

void Tx11GroupBox::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    QGroupBox::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Tx11TabSheet, Tx11PageControl
// ---------------------------------------------------------------------------------------------

namespace {

// The tab widget a page stands in: page -> stacked widget -> tab widget.
QTabWidget *tabWidgetOf(QWidget *page)
{
    QWidget *stack = page->parentWidget();
    // qobject_cast accepts null, so a page without a parent ends here too.
    if (!qobject_cast<QStackedWidget *>(stack))
        return nullptr;
    return qobject_cast<QTabWidget *>(stack->parentWidget());
}

} // namespace

Tx11TabSheet::Tx11TabSheet(QWidget *parent) : QWidget(parent), TxBiPairControl(this, TxMixedOrder::Ignore, false)
{
    setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 8));
    // The base constructor took its copies before the setFont above; without new ones a switch
    // could put the earlier font back.
    ResetPairFonts();
}

void Tx11TabSheet::ShowCaption(const QString &caption)
{
    m_caption = caption;
    if (QTabWidget *tabs = tabWidgetOf(this)) {
        const int index = tabs->indexOf(this);
        if (index >= 0)
            tabs->setTabText(index, caption);
    }
}

void Tx11TabSheet::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    QWidget::changeEvent(event);
}

Tx11PageControl::Tx11PageControl(QWidget *parent) : QTabWidget(parent)
{}

int Tx11PageControl::AddPage(Tx11TabSheet *page)
{
    // A null page adds nothing and gives -1.
    return page ? addTab(page, page->Caption()) : -1;
}

Tx11TabSheet *Tx11PageControl::Page(int index) const
{
    return qobject_cast<Tx11TabSheet *>(widget(index));
}

Tx11TabSheet *Tx11PageControl::ActivePage() const
{
    return qobject_cast<Tx11TabSheet *>(currentWidget());
}
