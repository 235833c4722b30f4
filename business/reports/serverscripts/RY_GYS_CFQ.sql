IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id('[dbo].[RY_GYS_PY]') AND OBJECTPROPERTY(id, 'IsTrigger') = 1)
  DROP TRIGGER [dbo].[RY_GYS_PY]
GO
-- Pinyin initials of a new or renamed row, so type-ahead finds it by its initials.
CREATE TRIGGER [dbo].[RY_GYS_PY] ON [dbo].[RY_GYS] FOR INSERT,UPDATE
AS
BEGIN
  SET NOCOUNT ON
  IF UPDATE(DWMC)
    UPDATE T SET PY=DBO.HZTOPY(T.DWMC) FROM RY_GYS T JOIN inserted I ON I.ID=T.ID
END
GO
