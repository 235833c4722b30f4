IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id('[dbo].[GETKCCBJE]') AND xtype IN ('FN','IF','TF'))
  DROP FUNCTION [dbo].[GETKCCBJE]
GO
-- Stock value of a goods item in a branch (0: all) at the end of a date: each branch's stock at
-- the cost of its own newest receipts (the other branches' for stock it never received), all
-- branches as the sum of the branches, so that the branches add up to the total.
CREATE FUNCTION [dbo].[GETKCCBJE](@ML_ID INT,@CKID INT,@EDRQ INT)
RETURNS @R TABLE (JE FLOAT)
AS
BEGIN
  DECLARE @TOTAL FLOAT,@CK INT,@K FLOAT,@SIGN INT,@SUM FLOAT,@VAL FLOAT,@SL FLOAT,@CKJ FLOAT
  SET @TOTAL=0
  DECLARE B CURSOR LOCAL FOR SELECT CKID,ISNULL(SUM(SL*FX),0) FROM ZC_SF
    WHERE ML_ID=@ML_ID AND Enabled=1 AND RQF<=@EDRQ AND (@CKID=0 OR CKID=@CKID) GROUP BY CKID
  OPEN B
  FETCH NEXT FROM B INTO @CK,@K
  WHILE @@FETCH_STATUS=0
  BEGIN
    SELECT @SIGN=SIGN(@K),@K=ABS(@K),@SUM=0,@VAL=0
    IF @K>0
    BEGIN
      DECLARE C CURSOR LOCAL FOR SELECT SL,CKJ FROM ZC_SF
        WHERE ML_ID=@ML_ID AND Enabled=1 AND FX=1 AND RQF<=@EDRQ
        ORDER BY CASE WHEN CKID=@CK THEN 0 ELSE 1 END,RQF DESC,IDF DESC,ID DESC
      OPEN C
      FETCH NEXT FROM C INTO @SL,@CKJ
      WHILE @@FETCH_STATUS=0 AND @SUM<@K
      BEGIN
        IF @SUM+@SL>@K SET @SL=@K-@SUM
        SELECT @SUM=@SUM+@SL,@VAL=@VAL+@SL*@CKJ
        FETCH NEXT FROM C INTO @SL,@CKJ
      END
      CLOSE C
      DEALLOCATE C
    END
    SET @TOTAL=@TOTAL+@VAL*@SIGN
    FETCH NEXT FROM B INTO @CK,@K
  END
  CLOSE B
  DEALLOCATE B
  INSERT @R(JE) VALUES(@TOTAL)
  RETURN
END
GO
