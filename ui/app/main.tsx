import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import { holdEarlyEvents } from "./bridge";
import { routeFromHash } from "./routes";
import { routeViews } from "./routeViews";
import "./global.css";

// The window's own view starts loading with the entry script instead of at the first render;
// a failure shows when the view is drawn.
routeViews[routeFromHash()].preload().catch(() => {});
holdEarlyEvents();

// No StrictMode: its development double mount would run the first key load twice and add the
// sync listeners twice for a moment.
const container = document.getElementById("root");
if (!container) throw new Error("页面缺少 id 为 root 的元素，无法启动 Pebblo");
createRoot(container).render(<AppRoot />);
