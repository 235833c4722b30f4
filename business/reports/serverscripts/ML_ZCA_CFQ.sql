IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id('[dbo].[ML_ZCA_PY]') AND OBJECTPROPERTY(id, 'IsTrigger') = 1)
  DROP TRIGGER [dbo].[ML_ZCA_PY]
GO
-- Pinyin initials of a new or renamed row, so type-ahead finds it by its initials.
CREATE TRIGGER [dbo].[ML_ZCA_PY] ON [dbo].[ML_ZCA] FOR INSERT,UPDATE
AS
BEGIN
  SET NOCOUNT ON
  IF UPDATE(MC)
    UPDATE T SET PY=DBO.HZTOPY(T.MC) FROM ML_ZCA T JOIN inserted I ON I.ID=T.ID
END
GO
