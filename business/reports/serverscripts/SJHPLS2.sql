IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id('[dbo].[HPKCLS_MX_TJ]') AND OBJECTPROPERTY(id, 'IsProcedure') = 1)
  DROP PROCEDURE [dbo].[HPKCLS_MX_TJ]
GO
-- Goods flow of chosen goods, unpaged: @Kind 0 the goods item @TJ, 1 goods whose code, name,
-- model or pinyin contain @TJ, 2 the goods of the category subtree of goods record @TJ.
CREATE PROCEDURE [dbo].[HPKCLS_MX_TJ](@Kind INT,@BGRQ INT,@EDRQ INT,@CKID INT,@TJ VARCHAR(50),@HideEmpty INT)
AS
BEGIN
  SET NOCOUNT ON
  SELECT V.ID,V.TM,V.MC,V.GG,V.DW,S.SL1,S.SL2 FROM HPSFMLView V LEFT JOIN
    (SELECT ML_ID,SUM(CASE WHEN FX=1 THEN SL END) SL1,SUM(CASE WHEN FX=-1 THEN SL END) SL2 FROM ZC_SF
      WHERE Enabled=1 AND RQ BETWEEN @BGRQ AND @EDRQ AND (@CKID=0 OR CKID=@CKID) GROUP BY ML_ID) S
    ON S.ML_ID=V.ID
  WHERE ((@Kind=0 AND CONVERT(VARCHAR(50),V.ID)=@TJ)
     OR (@Kind=1 AND CHARINDEX(@TJ,ISNULL(V.TM,'')+','+ISNULL(V.MC,'')+','+ISNULL(V.GG,'')+','+ISNULL(V.PY,''))>0)
     OR (@Kind=2 AND V.JGBM LIKE (SELECT JGBM FROM ML_ZCA WHERE CONVERT(VARCHAR(50),ID)=@TJ)+'%'))
    AND (@HideEmpty=0 OR ISNULL(S.SL1,0)<>0 OR ISNULL(S.SL2,0)<>0)
  ORDER BY V.XH
END
GO
