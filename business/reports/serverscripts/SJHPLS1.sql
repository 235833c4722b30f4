IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id('[dbo].[HPKCLS_MX]') AND OBJECTPROPERTY(id, 'IsProcedure') = 1)
  DROP PROCEDURE [dbo].[HPKCLS_MX]
GO
-- Goods flow list: quantity in (SL1) and out (SL2) of every goods item over a period, one page of
-- the goods view by its running number XH; with @HideEmpty=1 every goods item that moved, unpaged.
CREATE PROCEDURE [dbo].[HPKCLS_MX](@PageNo INT,@PageLen INT,@BGRQ INT,@EDRQ INT,@CKID INT,@HideEmpty INT)
AS
BEGIN
  SET NOCOUNT ON
  IF @PageLen<=0 SET @PageLen=35
  IF @HideEmpty=1
    SELECT V.ID,V.TM,V.MC,V.GG,V.DW,S.SL1,S.SL2 FROM HPSFMLView V INNER JOIN
      (SELECT ML_ID,SUM(CASE WHEN FX=1 THEN SL END) SL1,SUM(CASE WHEN FX=-1 THEN SL END) SL2 FROM ZC_SF
        WHERE Enabled=1 AND RQ BETWEEN @BGRQ AND @EDRQ AND (@CKID=0 OR CKID=@CKID) GROUP BY ML_ID) S
      ON S.ML_ID=V.ID
    WHERE ISNULL(S.SL1,0)<>0 OR ISNULL(S.SL2,0)<>0 ORDER BY V.XH
  ELSE
    SELECT V.ID,V.TM,V.MC,V.GG,V.DW,S.SL1,S.SL2 FROM HPSFMLView V LEFT JOIN
      (SELECT ML_ID,SUM(CASE WHEN FX=1 THEN SL END) SL1,SUM(CASE WHEN FX=-1 THEN SL END) SL2 FROM ZC_SF
        WHERE Enabled=1 AND RQ BETWEEN @BGRQ AND @EDRQ AND (@CKID=0 OR CKID=@CKID) GROUP BY ML_ID) S
      ON S.ML_ID=V.ID
    WHERE V.XH BETWEEN (@PageNo-1)*@PageLen+1 AND @PageNo*@PageLen ORDER BY V.XH
END
GO
