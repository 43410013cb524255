import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import "./global.css";

// No StrictMode: its development double mount would run the first key load twice and add the
// sync listeners twice for a moment.
const container = document.getElementById("root");
if (!container) throw new Error("页面缺少 id 为 root 的元素，无法启动 Pebblo");
createRoot(container).render(<AppRoot />);
