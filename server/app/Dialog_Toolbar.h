#pragma once

// The foot of the server's small dialogs: a panel named "Toolbar", 40 pixels high, with the Ok
// ("btnOk") and Cancel ("btnCancel") buttons centred in it.

class QWidget;
class Tx11BitBtn;
class Tx11Panel;

// The toolbar of the dialog, with its two buttons in ok and cancel; the caller connects them and
// places the panel.
Tx11Panel *NewOkCancelToolbar(QWidget *dialog, Tx11BitBtn *&ok, Tx11BitBtn *&cancel);
