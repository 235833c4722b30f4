#include "bqprintunit.h"

#include "pageregistry.h"

#include <QLabel>
#include <QLayout>

DocFrameKind TBQPrintForm::LabelKind()
{
    DocFrameKind k = DocFrameKindOf(QStringLiteral("XS"));
    k.FormName = QStringLiteral("BQPrintForm");
    k.Caption = QStringLiteral("标签打印");
    // The sales bill's number stays the sales bill's: a second registration would break the registry.
    k.RightNo = 0;
    return k;
}

TBQPrintForm::TBQPrintForm(QWidget *parent) : TDocFrameForm(LabelKind(), parent)
{
    LabelNote = new QLabel(QStringLiteral("注:标签每行打印三个。"), TabSheet1);
    LabelNote->setObjectName(QStringLiteral("LabelNote"));
    TabSheet1->layout()->addWidget(LabelNote);
}

TBQPrintForm *CreateLabelPrintPage()
{
    return static_cast<TBQPrintForm *>(PageRegistry::SingleForm("TBQPrintForm", [] { return new TBQPrintForm(); }));
}
