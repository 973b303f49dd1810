#pragma once
// What the small setup dialogs share: the "OK"/"Cancel" button row and the refusal of a field.

class QDialog;
class QDialogButtonBox;
class QLineEdit;

// "OK" (the default button) and "Cancel", connected to the dialog's accept and reject.
QDialogButtonBox* MakeOkCancelButtons(QDialog* dialog);
// The "Illegal Value Expression" error box, then the focus into the refused edit with all its text
// selected.
void ShowIllegalValue(QLineEdit* edit);
