import { pendingPage } from "./PendingPage";
import { UpdatePanel } from "./UpdatePanel";

const Pending = pendingPage("数据与更新");

/** The data page's place until its own sections are there: the update panel already works. */
export function DataPendingPage() {
  return (
    <>
      <Pending />
      <UpdatePanel />
    </>
  );
}
