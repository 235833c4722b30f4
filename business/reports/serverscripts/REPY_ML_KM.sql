IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id('[dbo].[ML_KM_PY]') AND OBJECTPROPERTY(id, 'IsTrigger') = 1)
  DROP TRIGGER [dbo].[ML_KM_PY]
GO
-- Expense and income categories keep their pinyin initials.
CREATE TRIGGER [dbo].[ML_KM_PY] ON [dbo].[ML_KM] FOR INSERT,UPDATE
AS
BEGIN
  SET NOCOUNT ON
  IF UPDATE(MC)
    UPDATE K SET PY=DBO.HZTOPY(K.MC) FROM ML_KM K JOIN inserted I ON I.ID=K.ID
END
GO
