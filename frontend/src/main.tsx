import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app";
import "./index.css";
// Loading the paths module reads the host's platform once and fixes the path separator for the
// page's whole life, before anything can build a path.
import "./lib/paths";

const rootElement = document.getElementById("root");
if (!rootElement) throw new Error("The page shell has no #root element");

createRoot(rootElement).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
