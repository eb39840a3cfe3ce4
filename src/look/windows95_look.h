#pragma once

class QApplication;

namespace vantrel::look {

// Qt's "Windows" style with the colours and the dialog font of Windows 95:
// button face grey, navy highlight, pale yellow tool tips, MS Sans Serif 8
// (Liberation Sans where it is not installed).
void applyWindows95Look(QApplication& application);

} // namespace vantrel::look
