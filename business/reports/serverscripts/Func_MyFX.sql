IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id('[dbo].[MYFX]') AND xtype IN ('FN','IF','TF'))
  DROP FUNCTION [dbo].[MYFX]
GO
-- The sign of @A when it agrees with @FX, else 0: counts one side of signed quantities.
CREATE FUNCTION [dbo].[MYFX](@A FLOAT,@FX SMALLINT)
RETURNS INT
AS
BEGIN
  RETURN CASE WHEN SIGN(@A)=SIGN(@FX) THEN SIGN(@A) ELSE 0 END
END
GO
