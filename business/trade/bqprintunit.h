#pragma once
// The label-printing page "标签打印": the sales bill's entry page, list and view on the document
// frame, printed with the sales bill's print kind. Made at program start and kept hidden;
// nothing in the page dispatch opens it.
#include "docframe.h"

class QLabel;

class TBQPrintForm : public TDocFrameForm
{
    Q_OBJECT
public:
    explicit TBQPrintForm(QWidget *parent = nullptr);
    // The sales bill's kind under the page's own name and caption, without a right of its own.
    static DocFrameKind LabelKind();

    QLabel *LabelNote = nullptr;
};

// At program start: the page, owned by the page registry for the run, not in its dispatch.
TBQPrintForm *CreateLabelPrintPage();
