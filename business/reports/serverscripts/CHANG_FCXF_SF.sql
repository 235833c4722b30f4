IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id('[dbo].[CHANG_FCXF_SF]') AND OBJECTPROPERTY(id, 'IsTrigger') = 1)
  DROP TRIGGER [dbo].[CHANG_FCXF_SF]
GO
-- Card service items: a new row keeps its direction and takes the item's name and unit.
CREATE TRIGGER [dbo].[CHANG_FCXF_SF] ON [dbo].[FCXM_SF] FOR INSERT
AS
BEGIN
  SET NOCOUNT ON
  UPDATE S SET FXF=S.FX,MC=ISNULL(S.MC,M.MC),DW=ISNULL(S.DW,M.DW)
    FROM FCXM_SF S JOIN inserted I ON I.ID=S.ID LEFT JOIN ML_FCXM M ON M.ID=S.ML_ID
END
GO
