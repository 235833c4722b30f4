IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id('[dbo].[HPLS_QC]') AND OBJECTPROPERTY(id, 'IsProcedure') = 1)
  DROP PROCEDURE [dbo].[HPLS_QC]
GO
-- Opening quantity and value of one goods item before a date.
CREATE PROCEDURE [dbo].[HPLS_QC](@ML_ID INT,@BGRQ INT,@CKID INT)
AS
BEGIN
  SET NOCOUNT ON
  SELECT ISNULL(SUM(FX*SL),0) AS SL,ISNULL(SUM(FX*SL*CKJ),0) AS JE
  FROM ZC_SF WHERE ML_ID=@ML_ID AND Enabled=1 AND RQ<@BGRQ AND (@CKID=0 OR CKID=@CKID)
END
GO
